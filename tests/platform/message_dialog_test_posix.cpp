/*
 * Runs message dialogs through the answerer seam, where a request returns the id that the
 * installed answerer picks, or -1 when none is installed. The answerer lives in a scope, since its
 * destructor removes it again.
 */
#include <gtest/gtest.h>

#include "message_dialog_answerer.h"
#include "platform/message_dialog.h"

namespace {

using brenvallis::platform::MessageDialogRequest;
using brenvallis::platform::runMessageDialog;
using brenvallis::testing::MessageDialogAnswerer;

// Linux builds show no dialog: without an answerer nothing is chosen.
TEST(MessageDialogTest, WithoutAnAnswererNothingIsShown) {
    EXPECT_EQ(runMessageDialog(MessageDialogRequest{"m", {{1, "OK", true, true}}}), -1);
}

TEST(MessageDialogTest, TheAnswererChoosesAsTheDialogWould) {
    const MessageDialogRequest request{"Clear?", {{1, "Clear strokes"}, {2, "Cancel", true, true}}};
    {
        MessageDialogAnswerer answer(MessageDialogAnswerer::How::Button, 1);
        EXPECT_EQ(runMessageDialog(request), 1);
        EXPECT_EQ(answer.messages(), std::vector<std::string>{"Clear?"});
    }
    {
        // Enter picks the button flagged as default, here Cancel with id 2.
        MessageDialogAnswerer answer(MessageDialogAnswerer::How::Enter);
        EXPECT_EQ(runMessageDialog(request), 2);
    }
    // Both answerers are gone by now, so the same request is back to -1.
    EXPECT_EQ(runMessageDialog(request), -1);
}

}  // namespace
