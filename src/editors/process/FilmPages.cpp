// The film editor's three pages as row tables on the shared parameter grid: "Deposit" (the
// control loop and deposition control), "Pre/Post" (source power steps before and after the
// deposit) and "Sensors" (each crystal's failure action, position and backup).
#include "editors/grid/GridPage.h"
#include "editors/grid/ParamGrid.h"
#include "editors/process/frmFilm.h"
#include "support/ErrHandler.h"

#include <QFontMetrics>
#include <QSignalBlocker>

#include <cmath>

namespace {

using F = FilmRecord;

QStringList Numbers(int last) {
    QStringList items;
    for (int i = 1; i <= last; ++i) items << QString::number(i);
    return items;
}

// The stability limits: 0 disables the check; otherwise 25 to 9999 Hz. The typed value must lie
// below 1 or above 24 and at most 9999, and the whole number that is stored must itself be such
// a value, so 0.7 (stored as 1) and 24.3 (stored as 24) are refused like the values their
// message names.
bool StabilityValue(double v) {
    if (!(v < 1 || v > 24)) return false;
    const double r = std::nearbyint(v);
    return r == 0 || (r >= 25 && r <= 9999);
}

// The whole-number rows take the typed value rounded to the nearest whole number (a half to the
// even neighbour) and check that number: 399.4 is stored as 399, 399.6 is refused.
CellRule WholeRule(MemberAccess member, int low, int high, const QString& message, const QString& toolTip,
                   const QString& zeroText) {
    CellRule rule = NumberRule(std::move(member), 0, low - 0.5, high + 0.5, message, kPlainNumber, toolTip, zeroText);
    rule.accept = [low, high](double v) {
        const double r = std::nearbyint(v);
        return r >= low && r <= high;
    };
    return rule;
}

// The width rule of every page: the caption column takes 55 % and fits "Stability Single" and the
// page's longest caption, the value column takes 45 % and fits "HaltLast 0:00:00", each with three
// average characters spare, measured in the grid's own fonts.
PageLayout FilmPage(const ParamGrid* grid, const QString& corner) {
    const QFontMetrics values(grid->font());
    PageLayout layout;
    layout.corner = corner;
    layout.captionPercent = 55;
    layout.captionAtLeast = QStringLiteral("Stability Single");
    layout.valueWidth = values.horizontalAdvance(QStringLiteral("HaltLast 0:00:00"));
    layout.pad = 3 * values.averageCharWidth();
    return layout;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Deposit

void frmFilm::InitGridFilm() {
    Traced(QStringLiteral("frmFilm_InitGridFilm"), [&](int32_t& line) {
        line = 1;
        {
            const QSignalBlocker block(cboFilms);
            cboFilms->clear();
            for (int n = 1; n <= NUM_FILMS; ++n) cboFilms->addItem(FilmList[static_cast<size_t>(n)].Name.str());
            // No selection yet: the opening's selection is a change and raises the click.
            cboFilms->setCurrentIndex(-1);
        }
        line = 2;
        backup_ = std::make_unique<FilmTable>(FilmList);
        line = 3;
        {
            const QSignalBlocker block(cboMaterials);
            cboMaterials->clear();
            for (int m = 1; m <= NUM_MATERIALS; ++m)
                cboMaterials->addItem(MaterialList[static_cast<size_t>(m)].Name.str());
            cboMaterials->setCurrentIndex(-1);
        }
        line = 4;
        const std::function<F&()> film = [this]() -> F& { return shown(); };
        const QString zero = QStringLiteral("0");
        const QString zero1 = QStringLiteral("0.0");
        const QString pct = QStringLiteral("Valid Percent values are 0 to 100");
        CellRule stabilitySingle =
            NumberRule(Member(film, &F::Stability_Single), 0, 0, 9999,
                       QStringLiteral("Valid Stability, Single values are 0 (disable), and 25 to 9999 Hz."), kPlainNumber,
                       QStringLiteral("Single positive frequency (25-9999 Hz) that triggers error. Zero disables"), zero);
        stabilitySingle.accept = StabilityValue;
        CellRule stabilityTotal = NumberRule(
            Member(film, &F::Stability_Total), 0, 0, 9999,
            QStringLiteral("Valid Stability, Total values are 0 (disable), and 25 to 9999 Hz."), kPlainNumber,
            QStringLiteral("Accumulated frequency shifts (25-9999 Hz) that triggers error. Zero disables"), zero);
        stabilityTotal.accept = StabilityValue;
        // Shown as "h:mm:ss" like the other times, never edited: it passes through unchanged.
        CellRule controlDelay = TimeRule(Member(film, &F::Control_Delay), QString());

        std::vector<PageRow> rows;
        rows.push_back({QStringLiteral("P Term"),
                        NumberRule(Member(film, &F::Pterm), kPlainNumber, 0, 999, QStringLiteral("Valid P Term values are 0 to 999"),
                                   kPlainNumber, QStringLiteral("Proportional gain of control loop."), zero)});
        rows.push_back({QStringLiteral("I Term"),
                        NumberRule(Member(film, &F::Iterm), 1, 0, 99.9, QStringLiteral("Valid I Term values are 0 to 99.9"),
                                   kPlainNumber, QStringLiteral("Integral time constant of control loop."), zero)});
        rows.push_back({QStringLiteral("D Term"),
                        NumberRule(Member(film, &F::Dterm), 1, 0, 99.9, QStringLiteral("Valid D Term values are 0 to 99.9"),
                                   kPlainNumber, QStringLiteral("Derivative time constant of control loop."), zero)});
        rows.push_back({QStringLiteral("Tooling"),
                        WholeRule(Member(film, &F::Tooling), 10, 399, QStringLiteral("Valid Tooling values are 10 to 399"),
                                  QStringLiteral("Compensates for QCM sensor location."), QStringLiteral("100"))});
        // Pockets count from 0 and show from 1, a pocket beyond the list's 16 too.
        CellRule pocket = ListRule(Member(film, &F::Pocket), Numbers(16), QStringLiteral("Selects source indexer pocket for material."));
        pocket.unlistedText = [](double v) { return CellNumberText(v + 1, kPlainNumber); };
        rows.push_back({QStringLiteral("Pocket"), pocket});
        rows.push_back({QStringLiteral("Quality % Dev."),
                        WholeRule(Member(film, &F::Quality_Dev), 0, 99,
                                  QStringLiteral("Valid Quality Deviation values are 0 (disable) to 99"),
                                   QStringLiteral("Rate deviation (0-99%) that increments counter. Zero disables"), zero)});
        rows.push_back({QStringLiteral("Quality Counts"),
                        WholeRule(Member(film, &F::Quality_Cts), 0, 99,
                                  QStringLiteral("Valid Quality Count values are 0 (disable) to 99"),
                                   QStringLiteral("Counts (0-99) that triggers an error. Zero disables."), zero)});
        rows.push_back({QStringLiteral("Stability Single"), stabilitySingle});
        rows.push_back({QStringLiteral("Stability Total"), stabilityTotal});
        rows.push_back({QStringLiteral("Shutter Delay"),
                        TimeRule(Member(film, &F::Shutter_Delay),
                                 QStringLiteral("Time allowed to achieve capture accuracy. Zero disables."))});
        rows.push_back({QStringLiteral("Capture"),
                        NumberRule(Member(film, &F::Capture), 1, 0, 100, pct, kPlainNumber,
                                   QStringLiteral("Control accuracy to open the source shutter."), zero1)});
        rows.push_back({QString(), controlDelay});
        rows.push_back({QStringLiteral("Control Error"),
                        ListRule(Member(film, &F::Control_Error),
                                 {QStringLiteral("Ignore"), QStringLiteral("Stop"), QStringLiteral("Hold")},
                                 QStringLiteral("Action taken when control error occurs."))});
        rows.push_back({QStringLiteral("Ctrl Error %"),
                        NumberRule(Member(film, &F::Control_Error_Percent), 1, 0, 100, pct, kPlainNumber,
                                   QStringLiteral("Allowable deviation from loop setpoint."), zero1)});
        rows.push_back({QStringLiteral("Rate Sample"),
                        ListRule(Member(film, &F::Sampling), {QStringLiteral("Cont."), QStringLiteral("Acc."), QStringLiteral("Time")},
                                 QStringLiteral("Type of rate sampling. Cont(inuous) is constant measurement."))});
        rows.push_back({QStringLiteral("Sample Acc. %"),
                        NumberRule(Member(film, &F::Sample_Accuracy), 1, 0, 100, pct, kPlainNumber,
                                   QStringLiteral("Sample to achieve this rate deviation in accuracy-based."), zero1)});
        rows.push_back({QStringLiteral("Sample Time"),
                        TimeRule(Member(film, &F::Sample_Time), QStringLiteral("Sample for this time in time-based sampling."))});
        rows.push_back({QStringLiteral("Hold Time"),
                        TimeRule(Member(film, &F::Sample_Hold), QStringLiteral("Hold for this time in time-based sampling."))});
        SetUpPage(grdFilm, FilmPage(grdFilm, QStringLiteral("Deposit")), std::move(rows));
    });
}

void frmFilm::LoadGridFilm() {
    Traced(QStringLiteral("frmFilm_LoadGridFilm"), [&](int32_t& line) {
        line = 1;
        const int i = filmNum_ - 1;
        // Selecting another entry runs the film list's click, which reloads every page first.
        if (cboFilms->currentIndex() != i) cboFilms->setCurrentIndex(i);
        {
            const QSignalBlocker block(cboFilms);
            cboFilms->setItemText(i, shown().Name.str());
            cboFilms->setEditText(shown().Name.str());
        }
        typed_ = false;
        line = 2;
        const int m = shown().Material_Index;
        const int want = IsMaterialNum(m) ? m - 1 : 0;
        if (cboMaterials->currentIndex() != want) cboMaterials->setCurrentIndex(want);
        // A material number outside 1..100 is shown as material 1: the film then holds 1 too,
        // also when that entry was already selected for the film shown before.
        else if (!IsMaterialNum(m)) cboMaterials_Click();
        line = 3;
        LoadPage(grdFilm);
    });
}

// ---------------------------------------------------------------------------------------------
// Pre/Post

void frmFilm::InitGridA3() {
    Traced(QStringLiteral("frmFilm_InitGridA3"), [&](int32_t&) {
        const std::function<F&()> film = [this]() -> F& { return shown(); };
        const QString msg = QStringLiteral("Valid Power values are 0 to 100");
        auto power = [&](const QString& caption, double F::*m, const QString& tip) {
            return PageRow{caption, NumberRule(Member(film, m), 1, 0, 100, msg, kPlainNumber, tip, QStringLiteral("0"))};
        };
        auto time = [&](const QString& caption, double F::*m, const QString& tip) {
            return PageRow{caption, TimeRule(Member(film, m), tip)};
        };
        // Steps 3 and 4 and feeds 2 and 3 are kept in the record but not offered: their rows
        // are there, loaded like their visible twins, and take no space.
        std::vector<PageRow> rows = {
            power(QStringLiteral("Ramp1 Pwr"), &F::Ramp1_Power, QStringLiteral("Power level for first preconditioning.")),
            time(QStringLiteral("Ramp1 Time"), &F::Ramp1_Time, QStringLiteral("Time to ramp to Ramp1 Power.")),
            time(QStringLiteral("Soak1 Time"), &F::Soak1_Time, QStringLiteral("Time to hold Ramp1 Power.")),
            power(QStringLiteral("Ramp2 Pwr"), &F::Ramp2_Power, QStringLiteral("Power level for second preconditioning.")),
            time(QStringLiteral("Ramp2 Time"), &F::Ramp2_Time, QStringLiteral("Time to ramp to Ramp2 Power.")),
            time(QStringLiteral("Soak2 Time"), &F::Soak2_Time, QStringLiteral("Time to hold Ramp2 Power.")),
            power(QString(), &F::Ramp3_Power, QString()),
            time(QString(), &F::Ramp3_Time, QString()),
            time(QString(), &F::Soak3_Time, QString()),
            power(QString(), &F::Ramp4_Power, QString()),
            time(QString(), &F::Ramp4_Time, QString()),
            time(QString(), &F::Soak4_Time, QString()),
            power(QStringLiteral("Feed Pwr"), &F::Feed_Power, QStringLiteral("Power level for wire Feed phase.")),
            time(QStringLiteral("Feed Ramp"), &F::Feed_Ramp, QStringLiteral("Time to ramp to Feed Power.")),
            time(QStringLiteral("Feed Time"), &F::Feed_Time, QStringLiteral("Time to hold to Feed Power.")),
            power(QString(), &F::Feed2_Power, QString()),
            time(QString(), &F::Feed2_Ramp, QString()),
            time(QString(), &F::Feed2_Time, QString()),
            power(QString(), &F::Feed3_Power, QString()),
            time(QString(), &F::Feed3_Ramp, QString()),
            time(QString(), &F::Feed3_Time, QString()),
            power(QStringLiteral("Idle Pwr"), &F::Idle_Power, QStringLiteral("Power level for Idle phase.")),
            time(QStringLiteral("IdleRamp"), &F::Idle_Ramp_Time, QStringLiteral("Time to ramp to Idle Power.")),
        };
        SetUpPage(grdA3, FilmPage(grdA3, QStringLiteral("Pre/Post")), std::move(rows));
    });
}

void frmFilm::LoadGridA3() {
    Traced(QStringLiteral("frmFilm_LoadGridA3"), [&](int32_t&) { LoadPage(grdA3); });
}

// ---------------------------------------------------------------------------------------------
// Sensors

void frmFilm::InitGridA5() {
    Traced(QStringLiteral("frmFilm_InitGridA5"), [&](int32_t&) {
        const std::function<F&()> film = [this]() -> F& { return shown(); };
        const QStringList actions = {QStringLiteral("Halt"),   QStringLiteral("HaltLast"), QStringLiteral("Time Pwr"),
                                     QStringLiteral("NextXtal"), QStringLiteral("Switch"), QStringLiteral("Backup")};
        // The number lists store the number picked and show the stored number, also one that is
        // not in the list (0 in a film never filled).
        auto number = [&](const QString& caption, int16_t F::*m, int last, const QString& tip) {
            CellRule rule = ListRule(Member(film, m), Numbers(last), tip);
            rule.valueOf = [](int, const QString& item) { return item.toDouble(); };
            rule.positionOf = [last](double v) {
                return v >= 1 && v <= last && v == std::floor(v) ? static_cast<int>(v) - 1 : -1;
            };
            return PageRow{caption, rule};
        };
        int16_t F::*const fail[4] = {&F::Sens1_Fail, &F::Sens2_Fail, &F::Sens3_Fail, &F::Sens4_Fail};
        int16_t F::*const pos[4] = {&F::Sens1_Pos, &F::Sens2_Pos, &F::Sens3_Pos, &F::Sens4_Pos};
        int16_t F::*const back[4] = {&F::Sens1_Back, &F::Sens2_Back, &F::Sens3_Back, &F::Sens4_Back};
        int16_t F::*const bkPos[4] = {&F::Sens1_BkPos, &F::Sens2_BkPos, &F::Sens3_BkPos, &F::Sens4_BkPos};
        std::vector<PageRow> rows;
        for (int s = 0; s < 4; ++s) {
            rows.push_back({QStringLiteral("Sensor%1 Fail").arg(s + 1),
                            ListRule(Member(film, fail[s]), actions, QStringLiteral("Action taken when this crystal fails."))});
            rows.push_back(number(QStringLiteral(" Position"), pos[s], 16,
                                  QStringLiteral("Crystal indexer position for this film.")));
            rows.push_back(number(QStringLiteral(" Backup Snsr"), back[s], 4,
                                  QStringLiteral("Sensor used as backup if this crystal fails.")));
            rows.push_back(number(QStringLiteral(" Backup Pos."), bkPos[s], 16,
                                  QStringLiteral("Crystal indexer position for backup sensor.")));
        }
        SetUpPage(grdA5, FilmPage(grdA5, QStringLiteral("Sensors")), std::move(rows));
    });
}

void frmFilm::LoadGridA5() {
    Traced(QStringLiteral("frmFilm_LoadGridA5"), [&](int32_t&) { LoadPage(grdA5); });
}
