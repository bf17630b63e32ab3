// The folders a pane has shown, for its Back and Forward: a list with a position, the way a browser keeps
// the pages of one tab.
#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace zorviftp::app {

class PaneHistory {
public:
    // At most this many folders are kept; the oldest go first.
    static constexpr qsizetype kLimit = 100;

    // The pane shows `folder`: the same folder as the current one changes nothing; another one drops
    // every folder ahead of the current one and becomes the current one.
    void visit(const QString& folder);

    [[nodiscard]] bool canGoBack() const { return position_ > 0; }
    [[nodiscard]] bool canGoForward() const { return position_ + 1 < folders_.size(); }
    // Steps back (or forward) and gives the folder stepped to; nothing when there is none.
    std::optional<QString> back();
    std::optional<QString> forward();

    // The folder the history stands on; empty before the first visit.
    [[nodiscard]] QString current() const;
    [[nodiscard]] const QStringList& folders() const { return folders_; }

private:
    QStringList folders_;
    qsizetype position_{-1};
};

} // namespace zorviftp::app
