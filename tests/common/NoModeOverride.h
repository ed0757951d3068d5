#pragma once
// Runs a stretch of a test, or a program the test starts, as a user whom file modes bind. CI runs
// as root, whose capabilities to override file modes (CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH) let
// it write a 0444 file or into a 0555 folder; a read-only file or folder is only what it is for a
// user without them.
//
// In the test process: `ModesBindScope` clears both from the effective set for its lifetime and
// gives them back at its end (they stay permitted); capabilities are the calling thread's, which
// is the one the program's files are opened on. For a program the test starts:
// `ModesBindArguments()` is the setpriv prefix that starts it without them.
#include <QStringList>

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace test_common {

inline bool ReadCapabilities(__user_cap_header_struct& head, __user_cap_data_struct (&data)[2]) {
    head = {_LINUX_CAPABILITY_VERSION_3, 0};
    return ::syscall(SYS_capget, &head, data) == 0;
}

inline bool HasModeOverride() {
    __user_cap_header_struct head{};
    __user_cap_data_struct data[2]{};
    if (!ReadCapabilities(head, data)) return false;
    const auto has = [&](int cap) { return (data[cap / 32].effective & (1u << (cap % 32))) != 0; };
    return has(CAP_DAC_OVERRIDE) || has(CAP_DAC_READ_SEARCH);
}

class ModesBindScope {
public:
    ModesBindScope() {
        if (!ReadCapabilities(head_, saved_)) return;
        __user_cap_data_struct lowered[2] = {saved_[0], saved_[1]};
        for (int cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH}) lowered[cap / 32].effective &= ~(1u << (cap % 32));
        active_ = ::syscall(SYS_capset, &head_, lowered) == 0;
    }
    ~ModesBindScope() {
        if (active_) ::syscall(SYS_capset, &head_, saved_);
    }
    ModesBindScope(const ModesBindScope&) = delete;
    ModesBindScope& operator=(const ModesBindScope&) = delete;

    // False when the capabilities could not be lowered (the test should then say so and stop).
    bool active() const { return active_ || !HasModeOverride(); }

private:
    __user_cap_header_struct head_{};
    __user_cap_data_struct saved_[2]{};
    bool active_ = false;
};

// Program and arguments to start `program` with `arguments` without the two capabilities.
inline QStringList ModesBindArguments(const QString& program, const QStringList& arguments = {}) {
    return QStringList{QStringLiteral("--bounding-set=-dac_override,-dac_read_search"),
                       QStringLiteral("--inh-caps=-dac_override,-dac_read_search"), QStringLiteral("--"), program} +
           arguments;
}
inline const char* kSetpriv = "/usr/bin/setpriv";

}  // namespace test_common
