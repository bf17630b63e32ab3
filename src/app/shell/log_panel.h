// The session's log as a panel of the main window: every line of the program's logger (commands and
// replies of the server, transfers, the controller's own lines), already masked by the logger, in a
// read-only text that can be selected and copied, and that keeps only the newest lines.
#pragma once

#include <QFrame>
#include <QString>

class QPlainTextEdit;
class QPushButton;

namespace zorviftp::logging {
struct LogEvent;
}

namespace zorviftp::app::detail {

// How many lines the panel keeps; older ones are dropped as new ones come.
inline constexpr int kSessionLogLineLimit = 5000;

// One logger event as a line of the panel: "HH:mm:ss  text", with "Warning: " or "Error: " before the
// text of those levels.
[[nodiscard]] QString sessionLogLine(const logging::LogEvent& event);

class SessionLogPanel final : public QFrame {
    Q_OBJECT
public:
    // Starts with the lines the logger still holds, then follows it.
    explicit SessionLogPanel(QWidget* parent = nullptr);

    [[nodiscard]] QPlainTextEdit* textView() const { return text_; }
    [[nodiscard]] QPushButton* copyAllButton() const { return copyAll_; }
    [[nodiscard]] QPushButton* clearButton() const { return clear_; }

    // Puts the whole log on the clipboard.
    void copyAll() const;
    void appendLine(const QString& line);

private:
    QPlainTextEdit* text_ = nullptr;
    QPushButton* copyAll_ = nullptr;
    QPushButton* clear_ = nullptr;
};

} // namespace zorviftp::app::detail
