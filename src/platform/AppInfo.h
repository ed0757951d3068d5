#pragma once
// Fixed identity of the program: the title that keys the per-user store and titles boxes,
// and the version that names the blank database template.
#include <QString>

inline const QString kAppTitle = QStringLiteral("KDX740 Comm");
inline constexpr int kVersionMajor = 6;
inline constexpr int kVersionMinor = 4;
inline constexpr int kVersionRevision = 3;
