// The alert window of the Qt dialogs: icon, bold title, informative text, an optional accessory widget
// and a right-aligned row of ordered buttons, the first (the default button) at the right end.
#pragma once

#include "app/toolkit/dialogs.h"

#include <QDialog>
#include <QFontMetrics>
#include <QPointer>

#include <vector>

class QLabel;
class QPushButton;

namespace zorviftp::app {

class ZorviAlertDialog final : public QDialog {
    Q_OBJECT
public:
    explicit ZorviAlertDialog(const AlertRequest& request, QWidget* parent = nullptr);
    ~ZorviAlertDialog() override;

    // Runs the alert application-modally; the index of the button that closed it, or kNoButton.
    [[nodiscard]] int runModal();
    // Ends the alert as if the button of that index had been pressed.
    void finishWithButton(int index);

    [[nodiscard]] int buttonCount() const { return static_cast<int>(buttons_.size()); }
    [[nodiscard]] QPushButton* button(int index) const;
    [[nodiscard]] QPushButton* buttonTitled(const QString& title) const;
    [[nodiscard]] QLabel* titleLabel() const { return titleLabel_; }
    [[nodiscard]] QLabel* messageLabel() const { return messageLabel_; }
    // The request's check's last complaint, under the accessory; hidden while there is none.
    [[nodiscard]] QLabel* problemLabel() const { return problemLabel_; }
    [[nodiscard]] QWidget* accessory() const { return accessory_; }
    [[nodiscard]] int clickedButton() const { return clicked_; }

public slots:
    // Escape and the window's close button press the cancel button when there is one.
    void reject() override;

private:
    void releaseAccessory();

    std::vector<QPushButton*> buttons_;
    QLabel* titleLabel_ = nullptr;
    QLabel* messageLabel_ = nullptr;
    QLabel* problemLabel_ = nullptr;
    std::function<QString(int)> check_;
    // The widest the text column grows, and the message's font: the problem text is wrapped like it.
    int limit_ = 0;
    QFontMetrics messageMetrics_{QFont()};
    QPointer<QWidget> accessory_;
    int cancelIndex_ = kNoButton;
    int clicked_ = kNoButton;
};

} // namespace zorviftp::app
