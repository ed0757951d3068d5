#include "link/CmdRuntime.h"

#include "link/CmdCommon.h"
#include "link/CmdProcess.h"
#include "params/Model.h"
#include "support/Numbers.h"
#include "support/TextHelpers.h"

RunReadings Readings;

namespace {
const QString kBlank = QStringLiteral(" ");
}  // namespace

void ResetRunReadings() { Readings = RunReadings{}; }

int16_t GetRunStatus() {
    const cmd::Exchange e = cmd::Send(QStringLiteral("V"));
    if (e.status != 0) return -1;
    const int32_t fields = CountDelimitedWords(e.reply, kBlank);
    // A good frame without data, or a phase field holding no number, is a failed read: read as
    // phase 0 it would flip a running display to "Stopped" and back, restart the graphs and
    // empty an overwritten data log. Nothing is stored.
    const QString phaseField = GetDelimitedWord(e.reply, 1, kBlank);
    if (!cmd::HasLeadingNumber(phaseField)) return -1;
    const auto phase = cmd::Lead16(phaseField);
    if (!phase) return -1;
    // A number too large for a Double keeps the run time as it was.
    if (fields >= 2) {
        if (const auto t = cmd::LeadReal(GetDelimitedWord(e.reply, 2, kBlank))) Readings.RunTime = *t;
    }
    if (fields >= 3) {
        if (const auto v = cmd::Lead16(GetDelimitedWord(e.reply, 3, kBlank))) Readings.RunProcessNum = *v;
    }
    if (fields >= 4) {
        if (const auto v = cmd::Lead16(GetDelimitedWord(e.reply, 4, kBlank))) Readings.RunLayerNum = *v;
    }
    return *phase;
}

int16_t GetOutputReadings() {
    const cmd::Exchange e = cmd::Send(QStringLiteral("K1"));
    if (e.status != 0) return e.status;
    const int32_t fields = CountDelimitedWords(e.reply, kBlank);
    // A reply without a single reading stores nothing and is no fresh set of readings.
    if (fields < 2) return CMD_NO_FIELD;
    // Field 1 is not used; then rate, deviation, thickness and power of each output in turn.
    for (int32_t i = 2; i <= fields && i <= 17; ++i) {
        const auto number = cmd::LeadReal(GetDelimitedWord(e.reply, i, kBlank));
        if (!number) continue;  // too large for a Double: the reading keeps its value
        const double v = *number;
        const int k = (i - 2) / 4;
        switch ((i - 2) % 4) {
        case 0: Readings.OutRate[k] = v; break;
        case 1: Readings.OutDev[k] = v; break;
        case 2: Readings.OutThick[k] = v; break;
        default: Readings.OutPower[k] = v; break;
        }
    }
    return 0;
}

int16_t GetSensorReadings() {
    const cmd::Exchange e = cmd::Send(QStringLiteral("K2"));
    if (e.status != 0) return e.status;
    const int32_t fields = CountDelimitedWords(e.reply, kBlank);
    if (fields < 2) return CMD_NO_FIELD;
    // Field 1 is not used; then rate, thickness and frequency of each sensor in turn.
    for (int32_t i = 2; i <= fields && i <= 13; ++i) {
        const auto number = cmd::LeadReal(GetDelimitedWord(e.reply, i, kBlank));
        if (!number) continue;
        const double v = *number;
        const int k = (i - 2) / 3;
        switch ((i - 2) % 3) {
        case 0: Readings.SensRate[k] = v; break;
        case 1: Readings.SensThick[k] = v; break;
        default: Readings.SensFreq[k] = v; break;
        }
    }
    return 0;
}

int16_t SelectProcess(int n) {
    if (!IsProcessNum(n)) return CMD_REFUSED;
    cmd::Send(QStringLiteral("T ") + cmd::Num(n));
    return ReadProcess(n, 0);
}

int16_t SendKey(int code) { return cmd::Send(QStringLiteral("U ") + cmd::Num(code)).status; }

int16_t SetManualPower(int channel, double percent) {
    if (channel == 0) return cmd::Send(QStringLiteral("S0")).status;
    if (channel < 1 || channel > 4) return CMD_REFUSED;
    const auto tenths = RoundToInt32(percent * 10);
    if (!tenths) return CMD_REFUSED;
    return cmd::Send(QStringLiteral("S") + cmd::Num(channel) + QLatin1Char(' ') + cmd::Num(*tenths)).status;
}
