#pragma once
// The shared progress window: a caption, two text lines and a 0-100 bar, shown by the process list
// read, database load and save, and the batch and film transfers. SplashWindow is what those
// drivers reach through Splash(): it loads the window on first touch and unloads it on request.
#include "support/MainWindowHooks.h"

#include <QPointer>
#include <QWidget>

class QLabel;
class QProgressBar;

class frmSplash : public QWidget {
    Q_OBJECT
public:
    explicit frmSplash(QWidget* owner = nullptr);

    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QProgressBar* prgLoadStat = nullptr;

protected:
    void closeEvent(QCloseEvent* event) override;  // the user cannot close it

private:
    friend class SplashWindow;
    bool unloading_ = false;
};

class SplashWindow final : public ProgressWindow {
public:
    explicit SplashWindow(QWidget* owner = nullptr) : owner_(owner) {}
    ~SplashWindow() override;
    SplashWindow(const SplashWindow&) = delete;
    SplashWindow& operator=(const SplashWindow&) = delete;

    void setCaption(const QString& caption) override;
    void setLabel1(const QString& text) override;
    void setLabel2(const QString& text) override;
    void setValue(int percent) override;
    void show() override;
    void unload() override;
    void hide() override;

    // The window while loaded, else nullptr (tests look at it).
    frmSplash* form() const { return form_.data(); }

private:
    frmSplash& load();
    QPointer<QWidget> owner_;
    QPointer<frmSplash> form_;
};
