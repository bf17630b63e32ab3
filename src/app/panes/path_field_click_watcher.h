// The local pane's application-wide watcher of left-button double presses on its path field. Presses
// that the field's editor swallows still reach the pane this way; every press is passed on unchanged.
#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>

namespace zorviftp::app {

class PathFieldClickWatcher final : public QObject {
    Q_OBJECT
public:
    // `onDoubleClick` runs for a left double press inside `field`'s bounds that belongs to the field's
    // own shown window. The watcher is inert once the field is gone.
    PathFieldClickWatcher(QWidget* field, std::function<void()> onDoubleClick, QObject* parent = nullptr);
    ~PathFieldClickWatcher() override { remove(); }

    // Registers on the application object; remove() or destruction unregisters.
    void install();
    void remove();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWidget> field_;
    std::function<void()> onDoubleClick_;
    bool installed_{false};
};

} // namespace zorviftp::app
