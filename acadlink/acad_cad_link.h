// The CAD link as the dimension run sees it, over the real Acad11ACtrl
// functions and the prompt overlay.
#pragma once

#include <string>

#include "acadlink/pointer_prompt.h"
#include "dimension/cad_link.h"

namespace tarvel {

class AcadCadLink final : public CadLink {
public:
    bool ActivateAcad() override;
    void ReadPromptLine(std::string& text) override;
    void LastHistoryLine(std::string& line) override;
    bool SendCommand(const std::u16string& command) override;
    void QuerySysVar(const std::string& name, std::string& value) override;
    WindowHandle FindHistoryPane() override;
    // Painted on the pane while it is on the screen, else beside the pointer.
    void DrawPromptText(WindowHandle window, const std::string& message) override;
    void HidePromptText() noexcept override;
    std::u16string AnsiToWide(const std::string& text) override;

    // The window of the prompt beside the pointer, or null before it was
    // first needed (for the tests).
    HWND PointerPromptWindow() const { return pointer_prompt_.Window(); }

private:
    PointerPrompt pointer_prompt_;  // goes, with its window, when the link does
};

}  // namespace tarvel
