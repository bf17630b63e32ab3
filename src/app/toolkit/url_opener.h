// Opening a web address in the user's default browser. The desktop implementation hands it to the
// desktop's URL handler; tests record the addresses instead of starting a browser.
#pragma once

#include <QList>
#include <QUrl>

namespace zorviftp::app {

class IUrlOpener {
public:
    virtual ~IUrlOpener() = default;
    // True when the address was handed over.
    virtual bool openUrl(const QUrl& url) = 0;
};

class DesktopUrlOpener final : public IUrlOpener {
public:
    bool openUrl(const QUrl& url) override;
};

class CapturingUrlOpener final : public IUrlOpener {
public:
    bool openUrl(const QUrl& url) override {
        opened_.append(url);
        return true;
    }
    [[nodiscard]] const QList<QUrl>& opened() const { return opened_; }

private:
    QList<QUrl> opened_;
};

} // namespace zorviftp::app
