#pragma once
// The material editor "Materials": the name, density (gm/cc) and Z-factor of one chosen material
// of MaterialList at a time. The boxes and their spinners work in hundredths; a typed value is
// checked on Enter and when its box loses the focus, an arrow click moves one hundredth, and
// either stores at once. There is no Cancel. A material's record changes only through the
// user's own edits: showing a material, or passing through its boxes without typing, leaves it
// exactly as it was (a Z-factor in thousandths, or a value outside the spinners' range).
#include "editors/grid/EditorDialog.h"

#include <QSpinBox>

struct EditRow;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

// An up-down control: the two arrows of a spin box without its own text field (the value is
// shown in the text box beside it). Only the arrows change it; it never takes the focus.
class UpDownSpinner : public QSpinBox {
    Q_OBJECT
public:
    explicit UpDownSpinner(QWidget* parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }
};

class frmMaterial : public EditorDialog {
    Q_OBJECT
public:
    explicit frmMaterial(QWidget* owner = nullptr);
    ~frmMaterial() override;

    // Help context, the 100 names, material 1 shown.
    void Form_Load();
    // The material shown (1..100).
    int materialNum() const;

    // True when low <= the box's value <= high; otherwise "Valid values are " low " to " high "."
    // and the focus goes back into the box.
    bool CheckRange(QLineEdit* box, const EditRow& row);
    void RenameMaterial();

    // ---- Controls (names as the window's designer gave them; each also its object name).
    QComboBox* cboMaterials = nullptr;
    QLabel* lblMaterial[2] = {nullptr, nullptr};
    QLineEdit* txtDensity = nullptr;
    UpDownSpinner* spnDensity = nullptr;
    QLineEdit* txtZFactor = nullptr;
    UpDownSpinner* spnZFactor = nullptr;
    QPushButton* cmdClose = nullptr;
    QPushButton* cmdEdit = nullptr;

    static constexpr int kHelpContextID = 270;

public slots:
    void cboMaterials_Click();
    void spnDensity_Change();
    void spnZFactor_Change();
    void txtDensity_KeyPress(int key);
    void txtZFactor_KeyPress(int key);
    void txtDensity_LostFocus();
    void txtZFactor_LostFocus();
    void cmdEdit_Click();
    void cmdClose_Click();

protected:
    bool closeBoxPressed() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildControls();
    // A typed value: checked, then the spinner, the box and the material take it. False when
    // refused. A box nobody typed into since it was shown is left alone.
    bool acceptTyped(QLineEdit* box);
    // The typed value of whichever box holds one; false when it is refused.
    bool acceptPending();
    void showValue(QLineEdit* box, UpDownSpinner* spin, double value, int maxLength);

    bool refocusing_ = false;  // the focus goes back into a refused box
};

// Builds the material editor, loads it and runs it modally (the process editor's Edit menu).
void ShowMaterialEditor(QWidget* owner);
