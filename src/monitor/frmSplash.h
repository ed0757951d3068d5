#pragma once
// The shared progress window: a caption, two text lines and a 0-100 bar, shown by the process list
// read, database load and save, and the batch and film transfers. SplashWindow is what those
// drivers reach through Splash(): it loads the window on first touch and unloads it on request.
#include "support/MainWindowHooks.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>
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
    bool event(QEvent* event) override;

private:
    friend class SplashWindow;
    // Back to what a freshly loaded window shows: no texts, the bar at 0 (the design caption comes
    // back when it is loaded again).
    void reset();
    // Paints what is pending now, also when its frame has not yet passed.
    void paintPending();

    // When the window last painted, and the paint held back until a frame has passed since.
    QElapsedTimer paintedAt_;
    QTimer heldPaint_;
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
    // The window, loaded if it is not; `caption`: the caption the load is for.
    frmSplash& load(const QString* caption = nullptr);
    QPointer<QWidget> owner_;
    QPointer<frmSplash> form_;
    // The window an unload put away, hidden and reset: the next load takes it instead of making
    // a new one.
    QPointer<frmSplash> spare_;
};
