// The log panel and the one bridge from the logger to the main thread.
#include "app/shell/log_panel.h"

#include "app/toolkit/appearance.h"
#include "app/toolkit/button_styles.h"
#include "logging/logger.h"

#include <QApplication>
#include <QClipboard>
#include <QDateTime>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>

namespace zorviftp::app::detail {
namespace {

// The logger keeps its observers for the whole run and may call them on any thread: one object that
// never goes away receives every event and hands it on as a signal, which Qt queues to the main thread
// when the event comes from another one.
class LogFeed final : public QObject {
    Q_OBJECT
public:
    // The static's initializer runs once, on the first call, so the logger gets a single observer
    // however many panels are built. The feed is never deleted, which keeps the pointer captured
    // by that observer valid.
    static LogFeed& instance() {
        static LogFeed* feed = [] {
            auto* created = new LogFeed;
            // Ties the feed to the application's thread even when another thread makes the first
            // call. The application object must exist by then, as its pointer is used unchecked.
            created->moveToThread(QCoreApplication::instance()->thread());
            logging::Logger::global().addObserver([created](const logging::LogEvent& event) {
                // The line is formatted on the logging thread, so only a finished QString travels
                // to the panels and no reference to the event outlives the callback.
                Q_EMIT created->lineLogged(sessionLogLine(event));
            });
            return created;
        }();
        return *feed;
    }

Q_SIGNALS:
    void lineLogged(const QString& line);
};

} // namespace

// The time is local and carries no date, and levels other than the two tested get no prefix. A
// warning "timed out" logged at 09:05:07 becomes "09:05:07  Warning: timed out".
QString sessionLogLine(const logging::LogEvent& event) {
    const QString time = QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(event.timestampMs))
                             .toString(QStringLiteral("HH:mm:ss"));
    QString level;
    if (event.level == logging::EventLevel::Warning) {
        level = QStringLiteral("Warning: ");
    } else if (event.level == logging::EventLevel::Error) {
        level = QStringLiteral("Error: ");
    }
    return time + QStringLiteral("  ") + level + QString::fromStdString(event.message);
}

SessionLogPanel::SessionLogPanel(QWidget* parent) : QFrame(parent) {
    setObjectName(QStringLiteral("logPanel"));
    setAttribute(Qt::WA_StyledBackground, true);
    // The object name in the selector keeps the border and background on the panel alone; a bare
    // QFrame rule would also match the label and the text view, which are QFrames too.
    setStyleSheet(QStringLiteral("QFrame#logPanel { background-color: %1; border: 1px solid %2;"
                                 " border-radius: 12px; }")
                      .arg(cssColor(grey(0.15, 0.96)), cssColor(grey(0.75, 0.18))));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->setSpacing(8);

    auto* titleRow = new QHBoxLayout;
    auto* title = new QLabel(QStringLiteral("Log"), this);
    title->setFont(systemFont(14, QFont::DemiBold));
    titleRow->addWidget(title);
    titleRow->addStretch(1);
    copyAll_ = new QPushButton(QStringLiteral("Copy All"), this);
    copyAll_->setObjectName(QStringLiteral("logCopyAllButton"));
    // The button is reachable by Tab, but a click leaves the focus where it was, so the Edit
    // menu's commands keep their target.
    copyAll_->setFocusPolicy(Qt::TabFocus);
    styleSecondaryButton(copyAll_, systemColor(SystemColor::Blue));
    clear_ = new QPushButton(QStringLiteral("Clear"), this);
    clear_->setObjectName(QStringLiteral("logClearButton"));
    clear_->setFocusPolicy(Qt::TabFocus);
    styleSecondaryButton(clear_, systemColor(SystemColor::Red));
    titleRow->addWidget(copyAll_);
    titleRow->addSpacing(8);
    titleRow->addWidget(clear_);
    layout->addLayout(titleRow);

    text_ = new QPlainTextEdit(this);
    text_->setObjectName(QStringLiteral("logText"));
    text_->setReadOnly(true);
    // Must follow setReadOnly, which sets the interaction flags itself and would replace these.
    text_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    text_->setLineWrapMode(QPlainTextEdit::NoWrap);
    // The limit counts text blocks, so a message with a line break uses more than one. It is set
    // before the history is loaded: of 5003 single-line events, the first 3 are dropped.
    text_->setMaximumBlockCount(kSessionLogLineLimit);
    text_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    QPalette palette = text_->palette();
    palette.setColor(QPalette::Base, grey(0.11));
    palette.setColor(QPalette::Text, grey(0.9));
    text_->setPalette(palette);
    text_->setFrameShape(QFrame::NoFrame);
    layout->addWidget(text_, 1);

    connect(copyAll_, &QPushButton::clicked, this, [this] { copyAll(); });
    // Empties only this view; the logger's history is untouched, and a panel built later starts
    // from it again.
    connect(clear_, &QPushButton::clicked, text_, &QPlainTextEdit::clear);

    for (const logging::LogEvent& event : logging::Logger::global().history()) {
        appendLine(sessionLogLine(event));
    }
    // The first panel creates the feed here. With the panel as receiver, the connection ends when
    // the panel is destroyed, although the feed lives on.
    connect(&LogFeed::instance(), &LogFeed::lineLogged, this, &SessionLogPanel::appendLine);
}

void SessionLogPanel::copyAll() const {
    // Takes all the text still kept, whatever is selected; lines already dropped by the limit are
    // not included.
    QApplication::clipboard()->setText(text_->toPlainText());
}

void SessionLogPanel::appendLine(const QString& line) {
    QScrollBar* bar = text_->verticalScrollBar();
    // Read before the append, which can raise the maximum: at 40 of 40 the reader is at the end,
    // but compared afterwards 40 of 41 would look scrolled back. A log too short to scroll has 0
    // for both and counts as at the end.
    const bool atEnd = bar == nullptr || bar->value() == bar->maximum();
    text_->appendPlainText(line);
    // A reader who scrolled back keeps the place; otherwise the newest line stays in view.
    if (atEnd && bar != nullptr) {
        bar->setValue(bar->maximum());
    }
}

} // namespace zorviftp::app::detail

#include "log_panel.moc"
