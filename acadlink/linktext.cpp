/*
 * Splits AutoCAD's history text into lines, pulls values out of them, tests text byte by byte,
 * recognises AutoCAD's program file and queries a system variable through a SysVarHost.
 * QuerySysVar sends the query command and first reads the value offered in "<...>" on the prompt
 * line, cancelling that prompt when it finds one. Otherwise it reads the last history line, "name
 * = value (marker)", and joins the lines above the marker's line when the answer is broken over
 * them.
 */
#include "acadlink/linktext.h"

#include "support/text.h"

#include <algorithm>
#include <cstring>

namespace tarvel::linktext {

const char* const kReadOnlyMarker = "(読み込み専用)";

// A break is CR, LF or CRLF, counted once, so "a\r\n\r\nb" gives "a", "", "b". A trailing break
// adds no empty line, and an empty text gives no lines.
std::vector<std::string> SplitHistoryLines(const std::string& text) {
    std::vector<std::string> lines;
    // A zero byte ends the whole text.
    const std::size_t end = std::min(text.size(), std::strlen(text.c_str()));
    std::size_t start = 0;
    std::size_t i = 0;
    while (i < end) {
        const char c = text[i];
        if (c == '\r' || c == '\n') {
            lines.emplace_back(text, start, i - start);
            if (c == '\r' && i + 1 < end && text[i + 1] == '\n') ++i;
            ++i;
            start = i;
        } else {
            ++i;
        }
    }
    if (start < end) lines.emplace_back(text, start, end - start);
    return lines;
}

// Scans from the end and returns the index of the last non-empty line. When there is none it
// returns -1, and `line` is then left empty, or untouched when `lines` is empty.
int FindLastNonEmptyLine(const std::vector<std::string>& lines, std::string& line) {
    for (std::size_t k = lines.size(); k > 0; --k) {
        line = lines[k - 1];
        if (!line.empty()) return static_cast<int>(k - 1);
    }
    return -1;
}

std::string LastNonEmptyLine(const std::string& history) {
    std::string line;
    if (FindLastNonEmptyLine(SplitHistoryLines(history), line) < 0) line.clear();
    return line;
}

std::u16string FileNameOf(const std::u16string& path) {
    // The name after the last backslash or slash, or the whole path when it has neither.
    const std::size_t slash = path.find_last_of(u"\\/");
    return slash == std::u16string::npos ? path : path.substr(slash + 1);
}

bool IsAcadProgram(const std::u16string& image_path) {
    std::u16string name = FileNameOf(image_path);
    // Both names are ASCII: folding A to Z is the whole of letter case here.
    for (char16_t& c : name) {
        if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
    }
    return name == u"acad.exe" || name == u"acadlt.exe";
}

bool BeginsWithBytes(const std::string& text, const std::string& literal) {
    return text.size() >= literal.size() && text.compare(0, literal.size(), literal) == 0;
}

bool ContainsBytes(const std::string& text, const std::string& literal) {
    return text.find(literal) != std::string::npos;
}

bool EqualsBytes(const std::string& text, const std::string& literal) { return text == literal; }

// Takes the last `open` and the last `close`, so "a <1> <2>" gives "2", trimmed by TrimControls.
// `result` is left untouched when either is missing or `open` does not come before `close`.
void ExtractBetween(const std::string& text, char open, char close, std::string& result) {
    const std::size_t o = text.rfind(open);
    const std::size_t c = text.rfind(close);
    if (o == std::string::npos || c == std::string::npos || o >= c) return;
    result = std::string(TrimControls(std::string_view(text).substr(o + 1, c - o - 1)));
}

std::string UpperAsciiLetters(const std::string& text) {
    std::string upper = text;
    for (char& ch : upper) {
        if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
    }
    return upper;
}

// ACADVER, in any ASCII letter case, is typed as its own name. Every other name goes through
// 'SETVAR, and both end with CR.
std::string SysVarCommand(const std::string& name) {
    if (UpperAsciiLetters(name) == "ACADVER") return name + "\r";
    return "'SETVAR " + name + "\r";
}

void QuerySysVar(SysVarHost& host, const std::string& name, std::string& value) {
    value.clear();
    if (!host.IsRunning()) return;

    host.Send(SysVarCommand(name));

    // The value offered between "<" and ">" while AutoCAD asks for a new one.
    std::string work;
    host.ReadPromptLine(work);
    ExtractBetween(work, '<', '>', value);
    if (!value.empty()) {
        host.Send("\x03");  // cancel the prompt that still waits for a value
        return;
    }

    // A read-only variable answers in the history: name = value (marker).
    std::string history;
    host.CopyHistoryText(history);
    const std::vector<std::string> lines = SplitHistoryLines(history);
    const int last = FindLastNonEmptyLine(lines, work);
    ExtractBetween(work, '=', '(', value);

    // The answer may be broken over the lines above the marker's line.
    if (value.empty() && last > 2 && ContainsBytes(work, kReadOnlyMarker)) {
        const auto i = static_cast<std::size_t>(last);
        ExtractBetween(lines[i - 2] + lines[i - 1] + lines[i], '=', '(', value);
    }
    // When the last line is not the marker's (for example, a new prompt follows it), the line just
    // above is tried alone if it holds the marker.
    if (value.empty() && last > 1 && ContainsBytes(lines[static_cast<std::size_t>(last) - 1], kReadOnlyMarker)) {
        ExtractBetween(lines[static_cast<std::size_t>(last) - 1], '=', '(', value);
    }
}

}  // namespace tarvel::linktext
