// The local pane's application-wide double-press watcher (see path_field_click_watcher.h).
#include "app/panes/path_field_click_watcher.h"

#include <QCoreApplication>
#include <QMouseEvent>

namespace zorviftp::app {

PathFieldClickWatcher::PathFieldClickWatcher(QWidget* field, std::function<void()> onDoubleClick,
                                             QObject* parent)
    : QObject(parent), field_(field), onDoubleClick_(std::move(onDoubleClick)) {}

void PathFieldClickWatcher::install() {
    if (installed_ || QCoreApplication::instance() == nullptr) {
        return;
    }
    QCoreApplication::instance()->installEventFilter(this);
    installed_ = true;
}

void PathFieldClickWatcher::remove() {
    if (!installed_) {
        return;
    }
    if (QCoreApplication::instance() != nullptr) {
        QCoreApplication::instance()->removeEventFilter(this);
    }
    installed_ = false;
}

bool PathFieldClickWatcher::eventFilter(QObject* watched, QEvent* event) {
    // Qt reports the second press of a double click as its own event type; that is click count 2.
    if (event->type() != QEvent::MouseButtonDblClick) {
        return false;
    }
    auto* mouse = static_cast<QMouseEvent*>(event);
    if (mouse->button() != Qt::LeftButton || !field_ || !field_->isVisible()) {
        return false;
    }
    // The press reaches the window first and then each widget on its way; only widgets belong to it.
    auto* receiver = qobject_cast<QWidget*>(watched);
    if (receiver == nullptr || receiver->window() != field_->window()) {
        return false;
    }
    const QPoint inField = field_->mapFromGlobal(mouse->globalPosition().toPoint());
    if (field_->rect().contains(inField) && onDoubleClick_) {
        onDoubleClick_();
    }
    return false;
}

} // namespace zorviftp::app
