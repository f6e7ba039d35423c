// A host that is slow or stops handling messages (cadhost's --delay and
// --hang-after/--hang-ms): every wait on it is bounded, a send that fails is
// not delivered and is not sent again, a read gives nothing.
#include <gtest/gtest.h>

#include <string>

#include "acadlink/Acad11ACtrl.h"
#include "acadlink/link_testing.h"
#include "tests/windows/support/test_host.h"
#include "tools/common/wait.h"

namespace {

using namespace tarvel::Acad11ACtrl;

class HungHost : public testing::Test {
protected:
    void SetUp() override { seams::ResetForTests(); }
    // How long a send that cannot be answered took to fail.
    static ULONGLONG FailingSendMs(const char16_t* command) {
        const ULONGLONG start = tarvel::common::Now();
        EXPECT_FALSE(SendCommand(command)) << "sent to a host that does not answer";
        return tarvel::common::Now() - start;
    }
    // The commands the host took that begin with `head`, once it answers
    // again.
    static std::size_t Received(const wintest::HostSession& host, const std::wstring& head, DWORD wait_ms) {
        Sleep(wait_ms);
        std::size_t n = 0;
        for (const auto& record : host.LogOf("command")) n += record.Text("text").rfind(head, 0) == 0 ? 1 : 0;
        return n;
    }
    void TearDown() override {
        seams::SetHostReplyTimeoutForTests(0);
        seams::ResetForTests();
    }
};

TEST_F(HungHost, TimedOutCommandIsNotSentAgain) {
    // The host takes 2.5 s over each answer: the command is delivered and
    // times out; a second send would be handled after it.
    START_HOST(host, {L"--delay", L"2500"});
    seams::SetHostReplyTimeoutForTests(1200);
    ASSERT_TRUE(AcadIsRunning());
    const ULONGLONG elapsed = FailingSendMs(u"\x03ID ");
    EXPECT_GE(elapsed, 1100u);
    EXPECT_LT(elapsed, 2400u);
    EXPECT_EQ(Received(host, L"\x03ID ", 2500), 1u) << "commands the host was given";
}

TEST_F(HungHost, ReadsGiveNothingWithinTheBound) {
    // Hangs 9 s after the first command, which the test types itself.
    START_HOST(host, {L"--hang-after", L"1", L"--hang-ms", L"9000"});
    seams::SetHostReplyTimeoutForTests(1500);
    ASSERT_TRUE(AcadIsRunning()) << "found by its stored names without a message";
    host.Type(L"\x03");

    const ULONGLONG send_ms = FailingSendMs(u"\x03ID ");
    EXPECT_GE(send_ms, 1400u);
    EXPECT_LT(send_ms, 3500u);

    // The text window does not answer: an empty history, no clipboard failure.
    ULONGLONG start = tarvel::common::Now();
    std::string history = "stale";
    EXPECT_NO_THROW(CopyHistoryText(history));
    EXPECT_EQ(history, "");
    EXPECT_LT(tarvel::common::Now() - start, 2900u);

    start = tarvel::common::Now();
    std::string text = "stale";
    ReadPromptLine(text);
    EXPECT_EQ(text, "");
    EXPECT_LT(tarvel::common::Now() - start, 2900u);
}

TEST_F(HungHost, TenSecondBound) {
    // With no bound set by a test, a send to a host that handles no message
    // gives up after ten seconds, and not before them.
    constexpr ULONGLONG kTenSeconds = 10000;
    START_HOST(host, {L"--hang-after", L"1", L"--hang-ms", L"13000"});
    ASSERT_TRUE(AcadIsRunning());
    host.Type(L"\x03");
    const ULONGLONG elapsed = FailingSendMs(u"dimlinear\r");
    EXPECT_GE(elapsed, kTenSeconds - 200);
    EXPECT_LT(elapsed, kTenSeconds + 2000);
    EXPECT_LE(Received(host, L"dimlinear", 4000), 1u) << "sent again";
}

}  // namespace
