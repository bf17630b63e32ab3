// Building and running the alert window.
#include "app/toolkit/alert_dialog.h"

#include "app/toolkit/appearance.h"
#include "app/toolkit/icons.h"
#include "app/toolkit/wrapped_text.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QFontMetrics>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QStyle>
#include <QVBoxLayout>

namespace zorviftp::app {
namespace {

constexpr int kIconSide = 64;
constexpr int kMinimumTextWidth = 300;
constexpr int kMaximumTextWidth = 900;
// What the alert takes beside its text column: the icon, the spacing after it and the margins.
constexpr int kBesideText = kIconSide + 16 + 20 + 20;

// Word wrap cannot break a word, so the text column is at least as wide as the widest word (a host-key
// fingerprint, a long path), up to a limit; a word wider than that limit is given break points and wraps
// like the rest, so nothing is ever cut.
int widestWord(const QString& text, const QFontMetrics& metrics) {
    int widest = 0;
    static const QRegularExpression kBetweenWords(QStringLiteral("[\\s\\x{200B}]+"));
    for (const QString& word : text.split(kBetweenWords, Qt::SkipEmptyParts)) {
        widest = qMax(widest, metrics.horizontalAdvance(word));
    }
    return widest;
}

// The widest the text column may be: the limit, or less on a screen too narrow for it.
int textWidthLimit(const QWidget* parent) {
    const QScreen* screen = parent != nullptr ? parent->screen() : QGuiApplication::primaryScreen();
    if (screen == nullptr) {
        return kMaximumTextWidth;
    }
    return qBound(kMinimumTextWidth, screen->availableGeometry().width() - kBesideText, kMaximumTextWidth);
}

// The application icon, for warnings and informational alerts alike; the style's alert icon when the
// request asks for no application icon.
QPixmap alertPixmap(const AlertRequest& request, qreal scale) {
    if (!request.showsAppIcon) {
        const auto which = request.style == AlertStyle::Warning ? QStyle::SP_MessageBoxWarning
                                                                : QStyle::SP_MessageBoxInformation;
        return QApplication::style()->standardIcon(which).pixmap(QSize(kIconSide, kIconSide), scale);
    }
    return appIconImage().pixmap(QSize(kIconSide, kIconSide), scale);
}

// What the user types into first: the accessory itself, or the first of its children that takes focus.
QWidget* firstFocusableIn(QWidget* accessory) {
    if (accessory == nullptr) {
        return nullptr;
    }
    if (accessory->focusPolicy() & Qt::TabFocus) {
        return accessory;
    }
    for (QWidget* child : accessory->findChildren<QWidget*>()) {
        if ((child->focusPolicy() & Qt::TabFocus) && child->isEnabled()) {
            return child;
        }
    }
    return nullptr;
}

} // namespace

ZorviAlertDialog::ZorviAlertDialog(const AlertRequest& request, QWidget* parent) : QDialog(parent) {
    setWindowTitle(request.title.isEmpty() ? QStringLiteral("ZorviFtp") : request.title);
    setWindowModality(Qt::ApplicationModal);
    setSizeGripEnabled(true); // a long text reads better in a wider window

    auto* root = new QHBoxLayout(this);
    root->setContentsMargins(20, 20, 20, 16);
    root->setSpacing(16);
    root->setSizeConstraint(QLayout::SetMinimumSize);

    auto* iconLabel = new QLabel(this);
    iconLabel->setObjectName(QStringLiteral("alertIcon"));
    iconLabel->setFixedSize(kIconSide, kIconSide);
    iconLabel->setPixmap(alertPixmap(request, devicePixelRatioF()));
    root->addWidget(iconLabel, 0, Qt::AlignTop);

    auto* column = new QVBoxLayout;
    column->setSpacing(8);
    root->addLayout(column);

    const int accessoryWidth = request.accessory != nullptr ? qMax(request.accessory->sizeHint().width(),
                                                                   request.accessory->minimumWidth())
                                                            : 0;
    const QFont titleFont = systemFont(13, QFont::Bold);
    const QFont messageFont = systemFont(11);
    // The pieces of a long word leave room for the 8 points the column adds to its widest word.
    limit_ = textWidthLimit(parent);
    messageMetrics_ = QFontMetrics(messageFont);
    const QString title = breakLongWords(request.title, QFontMetrics(titleFont), limit_ - 8);
    const QString message = breakLongWords(request.message, messageMetrics_, limit_ - 8);
    const int wordsWidth =
        qMax(widestWord(title, QFontMetrics(titleFont)), widestWord(message, messageMetrics_)) + 8;
    const int textWidth = qMax(qMax(kMinimumTextWidth, accessoryWidth), qMin(wordsWidth, limit_));
    titleLabel_ = new QLabel(title, this);
    titleLabel_->setObjectName(QStringLiteral("alertTitle"));
    titleLabel_->setFont(titleFont);
    titleLabel_->setWordWrap(true);
    titleLabel_->setTextFormat(Qt::PlainText);
    titleLabel_->setMinimumWidth(textWidth);
    column->addWidget(titleLabel_);

    // Selectable, so that a fingerprint or a path can be copied and compared.
    messageLabel_ = new QLabel(message, this);
    messageLabel_->setObjectName(QStringLiteral("alertMessage"));
    messageLabel_->setFont(messageFont);
    messageLabel_->setWordWrap(true);
    messageLabel_->setTextFormat(Qt::PlainText);
    messageLabel_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    messageLabel_->setMinimumWidth(textWidth);
    messageLabel_->setVisible(!request.message.isEmpty());
    column->addWidget(messageLabel_);

    if (request.accessory != nullptr) {
        accessory_ = request.accessory;
        column->addSpacing(4);
        column->addWidget(request.accessory, 0, Qt::AlignLeft);
        request.accessory->show();
    }

    problemLabel_ = new QLabel(this);
    problemLabel_->setObjectName(QStringLiteral("alertProblem"));
    problemLabel_->setFont(messageFont);
    problemLabel_->setWordWrap(true);
    problemLabel_->setTextFormat(Qt::PlainText);
    problemLabel_->setMinimumWidth(textWidth);
    problemLabel_->setStyleSheet(
        QStringLiteral("QLabel#alertProblem { color: %1; }").arg(cssColor(systemColor(SystemColor::Red))));
    problemLabel_->hide();
    column->addWidget(problemLabel_);
    check_ = request.check;

    auto* buttonRow = new QHBoxLayout;
    buttonRow->setSpacing(8);
    buttonRow->addStretch(1);
    column->addSpacing(8);
    column->addLayout(buttonRow);

    const QColor imageColor = palette().color(QPalette::ButtonText);
    for (std::size_t i = 0; i < request.buttons.size(); ++i) {
        const AlertButton& button = request.buttons[i];
        auto* pushButton = new QPushButton(button.title, this);
        pushButton->setAutoDefault(false); // Return always means the first button, as on every alert
        if (!button.symbolName.isEmpty()) {
            pushButton->setIcon(tintedIcon(themedIcon(button.symbolName, button.fallbackImage), imageColor));
        }
        pushButton->setMinimumWidth(qMax(80, pushButton->sizeHint().width()));
        const int index = static_cast<int>(i);
        connect(pushButton, &QPushButton::clicked, this, [this, index] { finishWithButton(index); });
        if (button.isCancel && cancelIndex_ == kNoButton) {
            cancelIndex_ = index;
        }
        buttons_.push_back(pushButton);
    }
    // Reading order of the request is right to left on screen: the default button ends the row.
    for (auto it = buttons_.rbegin(); it != buttons_.rend(); ++it) {
        buttonRow->addWidget(*it);
    }
    if (!buttons_.empty()) {
        buttons_.front()->setDefault(true);
    }
}

ZorviAlertDialog::~ZorviAlertDialog() {
    releaseAccessory();
}

int ZorviAlertDialog::runModal() {
    clicked_ = kNoButton;
    if (QWidget* input = firstFocusableIn(accessory_)) {
        input->setFocus(Qt::OtherFocusReason);
    } else if (!buttons_.empty()) {
        buttons_.front()->setFocus(Qt::OtherFocusReason);
    }
    const QPointer<ZorviAlertDialog> self(this);
    exec();
    if (self.isNull()) {
        return kNoButton; // destroyed with its parent while it ran
    }
    releaseAccessory();
    return clicked_;
}

void ZorviAlertDialog::finishWithButton(int index) {
    if (index < 0 || index >= buttonCount()) {
        return;
    }
    if (check_ && index != cancelIndex_) {
        const QString problem = check_(index);
        if (!problem.isEmpty()) {
            problemLabel_->setText(breakLongWords(problem, messageMetrics_, limit_ - 8));
            problemLabel_->show();
            return;
        }
    }
    clicked_ = index;
    done(QDialog::Accepted);
}

QPushButton* ZorviAlertDialog::button(int index) const {
    return index >= 0 && index < buttonCount() ? buttons_[static_cast<std::size_t>(index)] : nullptr;
}

QPushButton* ZorviAlertDialog::buttonTitled(const QString& title) const {
    for (QPushButton* candidate : buttons_) {
        if (candidate->text() == title) {
            return candidate;
        }
    }
    return nullptr;
}

void ZorviAlertDialog::reject() {
    if (cancelIndex_ != kNoButton) {
        finishWithButton(cancelIndex_);
        return;
    }
    clicked_ = kNoButton;
    QDialog::reject();
}

void ZorviAlertDialog::releaseAccessory() {
    if (accessory_ == nullptr) {
        return;
    }
    accessory_->hide();
    accessory_->setParent(nullptr);
    accessory_ = nullptr;
}

} // namespace zorviftp::app
