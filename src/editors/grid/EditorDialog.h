#pragma once
// The window rules every parameter editor shares: it is a modal dialog; Return or Enter with no
// cell editor open presses no button (no button is a default button); Escape and the title-bar
// close box run what the editor says they mean; and while one of the editor's own transfers runs
// (the link lets window events run while it waits for a reply) OK, Cancel, Escape and the close
// box are refused, so the window can never be closed, or a second transfer started, under a
// running one.
#include <QDialog>
#include <QString>

class QCloseEvent;
class QKeyEvent;
class QPushButton;

class EditorDialog : public QDialog {
    Q_OBJECT
public:
    EditorDialog(QWidget* owner, const QString& objectName, const QString& caption);
    ~EditorDialog() override;

    // True while a transfer of this window runs.
    bool Busy() const { return busy_ > 0; }

    // Marks a transfer of this window for the guard's life time (shows the hourglass while
    // `hourglass` is set); nested guards count.
    class Transfer {
    public:
        explicit Transfer(EditorDialog& dialog, bool hourglass = false);
        ~Transfer();
        Transfer(const Transfer&) = delete;
        Transfer& operator=(const Transfer&) = delete;

    private:
        EditorDialog& dialog_;
        bool hourglass_;
    };

    // Closes the window with the result (accept/reject semantics are the editor's), unless a
    // transfer runs; false when refused.
    bool closeWindow(int result);

    // Shows the window modally (exec) after centring it on its owner.
    int runModal();

    // The window's own caption, and a note the caption carries after it (" - [Off Line]"; ""
    // for none): the window's title is the two together, whichever changes. A change of the note
    // is told to a screen reader (a window's name is its caption).
    void setCaption(const QString& caption);
    const QString& caption() const { return caption_; }
    void setCaptionNote(const QString& note);
    const QString& captionNote() const { return captionNote_; }

protected:
    // A button of the window: its object name, its caption (its accessible name is the caption
    // without the "&"), a tool tip, the bold font where asked; never a default button.
    QPushButton* makeButton(const QString& objectName, const QString& caption, const QString& toolTip = QString(),
                            bool bold = false, QWidget* parent = nullptr);

    // What Escape means (no cell editor open). Default: nothing.
    virtual void escapePressed() {}
    // What the title-bar close box means; return true to let the window close. Default: close.
    virtual bool closeBoxPressed() { return true; }

    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    // QDialog maps Escape and the close box to reject(); this window decides itself.
    void reject() override;

private:
    int busy_ = 0;
    bool closingByCode_ = false;
    QString caption_;
    QString captionNote_;
};
