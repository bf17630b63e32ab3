// The connection form's keyboard and the status banner in the real window: Return in a field of the form
// connects once (here to a closed port on this computer, whose refusal the banner reports), and a long
// message wraps in the banner, which grows to show all of it.
#include "shell_window_fixture.h"

#include "app/toolkit/wrapped_text.h"

#include <QComboBox>
#include <QFontMetrics>
#include <QLineEdit>

#include <functional>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace zorviftp::app::testing {
namespace {

// A loopback port nothing listens on: taken, then given back.
quint16 closedPort() {
    const int socket = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    quint16 port = 0;
    if (socket >= 0 && ::bind(socket, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
        ::getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
        port = ntohs(address.sin_port);
    }
    if (socket >= 0) {
        ::close(socket);
    }
    return port;
}

class WindowFormTest : public ShellWindowTest {
protected:
    void selectProtocol(const QString& protocol) {
        const int index = controller->protocolField->findText(protocol);
        ASSERT_GE(index, 0);
        controller->protocolField->setCurrentIndex(index);
        Q_EMIT controller->protocolField->activated(index);
    }
};

TEST_F(WindowFormTest, ReturnInEachFieldOfTheFormConnectsOnce) {
    buildAndShow();
    const quint16 port = closedPort();
    ASSERT_NE(port, 0);
    struct Case {
        const char* field;
        const char* protocol; // the key file field shows for sftp only
        std::function<QLineEdit*(ZorviFtpShellController&)> line;
    };
    const Case cases[] = {
        {"host", "ftp", [](ZorviFtpShellController& c) { return c.hostField.data(); }},
        {"port", "ftp", [](ZorviFtpShellController& c) { return c.portField.data(); }},
        {"user", "ftps", [](ZorviFtpShellController& c) { return c.userField.data(); }},
        {"password", "ftp", [](ZorviFtpShellController& c) { return c.secretField.data(); }},
        {"key file", "sftp", [](ZorviFtpShellController& c) { return c.keyFileField.data(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        selectProtocol(QString::fromLatin1(c.protocol));
        controller->hostField->setText(QStringLiteral("127.0.0.1"));
        controller->portField->setText(QString::number(port));
        controller->userField->setText(QStringLiteral("alice"));
        controller->setStatusText(QStringLiteral("Before Return."), OutcomeKind::Information);
        QLineEdit* field = c.line(*controller);
        ASSERT_NE(field, nullptr);
        ASSERT_TRUE(field->isVisible());

        PopupCounter popups;
        QTest::keyClick(field, Qt::Key_Return);
        EXPECT_EQ(popups.shown, 1);
        EXPECT_TRUE(statusText().contains(QStringLiteral("Connect failed"))) << statusText().toStdString();
        EXPECT_EQ(controller->session, nullptr);
        EXPECT_EQ(controller->connectButton->text(), "Connect");
    }
    // Enter on the keypad is the same key.
    selectProtocol(QStringLiteral("ftp"));
    controller->setStatusText(QStringLiteral("Before Enter."), OutcomeKind::Information);
    PopupCounter popups;
    QTest::keyClick(controller->hostField, Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(popups.shown, 1);
    EXPECT_TRUE(statusText().contains(QStringLiteral("Connect failed"))) << statusText().toStdString();
}

TEST_F(WindowFormTest, ReturnWithoutAHostSaysWhatIsMissingAndOpensNoPopup) {
    buildAndShow();
    controller->hostField->clear();
    PopupCounter popups;
    QTest::keyClick(controller->userField, Qt::Key_Return);
    EXPECT_EQ(popups.shown, 0);
    EXPECT_TRUE(statusText().contains(QStringLiteral("Host and port are required to connect.")));
}

// A long server reply with a path of 200 characters, a word without a place to break: the banner wraps the
// whole text within the window and grows to the height the text takes; a short message brings it back.
TEST_F(WindowFormTest, ALongMessageWrapsWholeAndTheBannerGrowsToShowIt) {
    buildAndShow();
    QWidget* banner = controller->statusBanner;
    QLabel* label = controller->statusLabel;
    const int usualHeight = banner->height();
    // One folder name of nearly 200 letters and digits: nothing in it where a line may break.
    QString path = QStringLiteral("/srv/");
    while (path.size() < 200) {
        path += QStringLiteral("LongFolderName0123456789");
    }
    path.truncate(200);
    QString message = QStringLiteral("550 The server refused to open ") + path + QStringLiteral(": ");
    while (message.size() < 600) {
        message += QStringLiteral("permission denied for this user on this server; ");
    }
    controller->presentOutcome(WorkflowOutcome::error(message));
    settle();

    EXPECT_TRUE(label->wordWrap());
    EXPECT_EQ(withoutWrapPoints(label->text()), statusPrefix(OutcomeKind::Error) + message);
    // Within the window, not cut at either side or below.
    const QRect inWindow = geometryIn(banner, window());
    EXPECT_GE(inWindow.left(), 0);
    EXPECT_LE(inWindow.right(), window()->width());
    EXPECT_GT(banner->height(), usualHeight);
    EXPECT_GE(label->height(), label->heightForWidth(label->width()));
    const QRect wrapped =
        QFontMetrics(label->font())
            .boundingRect(QRect(0, 0, label->width(), 100000), Qt::TextWordWrap, label->text());
    EXPECT_LE(wrapped.width(), label->width());
    EXPECT_LE(wrapped.height(), label->height());

    // The window at its narrowest still wraps it whole.
    window()->resize(window()->minimumSizeHint().width(), window()->height());
    settle();
    const QRect narrow =
        QFontMetrics(label->font())
            .boundingRect(QRect(0, 0, label->width(), 100000), Qt::TextWordWrap, label->text());
    EXPECT_LE(narrow.width(), label->width());
    EXPECT_GE(label->height(), label->heightForWidth(label->width()));
    EXPECT_LE(geometryIn(banner, window()).right(), window()->width());

    controller->presentOutcome(WorkflowOutcome::success(QStringLiteral("Connected.")));
    settle();
    EXPECT_EQ(banner->height(), usualHeight);
    EXPECT_EQ(label->text(), statusPrefix(OutcomeKind::Success) + QStringLiteral("Connected."));
}

} // namespace
} // namespace zorviftp::app::testing
