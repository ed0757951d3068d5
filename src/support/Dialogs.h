#pragma once
// The Open/Save file dialog and the Print dialog behind plain properties: set them, call Show,
// read them back. Both go through the platform dialogs' test seam.
#include <QString>

#include <cstdint>

class QWidget;

class cFileDialog {
public:
    void setDefaultExt(const QString& v) { defaultExt_ = v; }   // added to a chosen name without one
    void setDialogTitle(const QString& v) { dialogTitle_ = v; }
    QString FileName() const { return fileName_; }              // in: proposed; out: full path
    void setFileName(const QString& v) { fileName_ = v; }
    QString FileTitle() const { return fileTitle_; }            // out: name without folder
    void setFilter(const QString& v) { filter_ = v; }           // "Description|pattern|..."
    int16_t FilterIndex() const { return filterIndex_; }        // from 1
    void setFilterIndex(int16_t v) { filterIndex_ = v; }
    int32_t Flags() const { return flags_; }                    // 2 ask before overwrite, 4 hide read-only,
    void setFlags(int32_t v) { flags_ = v; }                    // 0x1000 file must exist
    QWidget* hWndParent() const { return parent_; }
    void sethWndParent(QWidget* v) { parent_ = v; }
    void setInitialDir(const QString& v) { initialDir_ = v; }
    int16_t MaxFileSize() const { return maxFileSize_; }        // kept only
    void setMaxFileSize(int16_t v) { maxFileSize_ = v; }

    // Open (fOpen) or Save dialog; true with FileName and FileTitle set when a file was chosen,
    // false with both unchanged when cancelled. A FileName or FileTitle of more than 260
    // characters: box titled "Show", false, no dialog.
    bool Show(bool fOpen);

    static constexpr int32_t ofnOverwritePrompt = 0x2;
    static constexpr int32_t ofnHideReadOnly = 0x4;
    static constexpr int32_t ofnFileMustExist = 0x1000;

private:
    QString defaultExt_, dialogTitle_, fileName_, fileTitle_, filter_, initialDir_;
    int16_t filterIndex_ = 0;
    int32_t flags_ = 0;
    QWidget* parent_ = nullptr;
    int16_t maxFileSize_ = 0;
};

// The text before the first NUL (the whole text without one).
QString TrimNulls(const QString& text);

class cPrintDialog {
public:
    int16_t Copies() const { return copies_; }
    int32_t Flags() const { return flags_; }
    void setFlags(int32_t v) { flags_ = v; }
    int16_t FromPage() const { return fromPage_; }
    void setFromPage(int16_t v) { fromPage_ = v; }
    int32_t hdc() const { return hdc_; }   // no device context on this platform: stays 0
    QWidget* hWndParent() const { return parent_; }
    void sethWndParent(QWidget* v) { parent_ = v; }
    int16_t Max() const { return max_; }
    int16_t Min() const { return min_; }
    int16_t ToPage() const { return toPage_; }
    void setToPage(int16_t v) { toPage_ = v; }

    // True when the user confirmed; the page range and copies then hold the dialog's values.
    bool Show();

private:
    int16_t copies_ = 0, fromPage_ = 0, toPage_ = 0, min_ = 1, max_ = 9999;
    int32_t flags_ = 0, hdc_ = 0;
    QWidget* parent_ = nullptr;
};
