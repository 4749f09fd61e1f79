// What the application object adds to the delivery of every event: a
// command whose handler throws ends there with a message, and the program,
// with every window and its unsaved work, goes on.

#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <functional>
#include <new>
#include <stdexcept>

#include "core/system_memory.h"
#include "ui/app/quarvex_application.h"
#include "ui/texteditor/text_edit.h"
#include "scripted_user_interaction.h"

namespace {

// A widget whose key presses run the command under test.
class CommandWidget : public QWidget
{
public:
    std::function<void()> command;

protected:
    void keyPressEvent(QKeyEvent*) override { command(); }
};

TEST(EventFailure, ACommandThatThrowsEndsWithItsReasonAndEveryWindowStays)
{
    ASSERT_EQ(QCoreApplication::instance(), gApplication);
    QPointer<TextEdit> editor = new TextEdit;
    editor->textArea->setPlainText("unsaved notes");
    editor->textArea->document()->setModified(true);
    editor->show();
    CommandWidget keys;
    keys.show();

    // The machine's figures would show in the first message.
    const ScopedMemoryFigures limited(MemoryFigures{qint64(20) << 30, qint64(2) << 30, qint64(1) << 30});
    struct Case {
        const char* what;
        std::function<void()> fail;
        QString message;
    };
    const Case cases[] = {
        {"an allocation the program refused",
         [] { throw OutOfMemory(QStringLiteral("5000000 atoms of a crystal"), qint64(3) << 30); },
         "Quarvex stopped the command. There is not enough memory for 5000000 atoms of a crystal (3.0 GB); "
         "1.0 GB can still be given."},
        {"an allocation the library refused", [] { throw std::bad_alloc(); },
         "Quarvex stopped the command. There is not enough memory for what it needed; 1.0 GB can still be given."},
        {"a reader's reason", [] { throw "Index out of range in reading CIF file"; },
         "Quarvex stopped the command: Index out of range in reading CIF file"},
        {"a library's exception", [] { throw std::runtime_error("the codec is missing"); },
         "Quarvex stopped the command: the codec is missing"},
        {"anything else", [] { throw 42; }, "Quarvex stopped the command after an unexpected error."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // From a slot the event loop calls, and from an input event's handler.
        for (const bool fromKey : {false, true}) {
            scriptedUi().clear();
            if (fromKey) {
                keys.command = c.fail;
                QTest::keyClick(&keys, Qt::Key_A);
            } else {
                QTimer::singleShot(0, &keys, c.fail);
            }
            // The program goes on: the next event is delivered.
            bool later = false;
            QTimer::singleShot(0, &keys, [&later] { later = true; });
            EXPECT_TRUE(QTest::qWaitFor([&later] { return later; }, 2000));
            EXPECT_EQ(scriptedUi().messages(), QStringList{c.message});
        }
    }
    ASSERT_FALSE(editor.isNull());
    EXPECT_TRUE(editor->isVisible());
    EXPECT_EQ(editor->textArea->toPlainText(), "unsaved notes");
    EXPECT_TRUE(editor->textArea->document()->isModified());
    delete editor.data();
}

} // namespace
