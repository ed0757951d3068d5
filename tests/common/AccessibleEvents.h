#pragma once
// What the program tells a screen reader: the accessibility events Qt sends while a recorder
// lives, each as its kind and the object it is about (the object's name is read by the test when
// it looks, never inside Qt's sending, where an object may still be under construction).
//
// Qt sends these events only while its platform says a screen reader listens, which on a desktop
// the screen reader's bridge switches on. Offscreen no bridge is there, so the recorder turns the
// platform's own switch on for its life and off again at its end, as Qt's own accessibility
// tests do; the switch is reached by its exported name, since Qt installs no header for it.
#include <QAccessible>
#include <QObject>
#include <QPointer>
#include <QStringList>

#include <dlfcn.h>

#include <vector>

namespace test_common {

class AccessibleEvents {
public:
    struct Told {
        QAccessible::Event type;
        QPointer<QObject> object;
        const QObject* address;   // the object as it was, to match after it is gone
    };

    AccessibleEvents() {
        current() = this;
        QAccessible::installUpdateHandler(&AccessibleEvents::record);
        listening_ = Switch(true);
    }
    ~AccessibleEvents() {
        if (listening_) Switch(false);
        QAccessible::installUpdateHandler(nullptr);
        current() = nullptr;
    }
    AccessibleEvents(const AccessibleEvents&) = delete;
    AccessibleEvents& operator=(const AccessibleEvents&) = delete;

    // Whether Qt sends the events now (false: the platform's switch was not found).
    bool listening() const { return listening_ && QAccessible::isActive(); }

    void clear() { told_.clear(); }
    const std::vector<Told>& told() const { return told_; }
    // How many events of this kind were about this object.
    int count(const QObject* object, QAccessible::Event type) const {
        int n = 0;
        for (const Told& t : told_)
            if (t.address == object && t.type == type) ++n;
        return n;
    }

private:
    static AccessibleEvents*& current() {
        static AccessibleEvents* recorder = nullptr;
        return recorder;
    }
    static void record(QAccessibleEvent* event) {
        if (AccessibleEvents* r = current()) r->told_.push_back({event->type(), event->object(), event->object()});
    }

    // The platform's accessibility, as QPlatformIntegration gives it, switched on or off.
    static bool Switch(bool on) {
        const char* const version = "Qt_6_PRIVATE_API";
        using Accessibility = void* (*)(const void* integration);
        using SetActive = void (*)(void* accessibility, bool active);
        auto** integration =
            static_cast<void**>(dlvsym(RTLD_DEFAULT, "_ZN22QGuiApplicationPrivate20platform_integrationE", version));
        auto accessibility = reinterpret_cast<Accessibility>(
            dlvsym(RTLD_DEFAULT, "_ZNK20QPlatformIntegration13accessibilityEv", version));
        auto setActive =
            reinterpret_cast<SetActive>(dlvsym(RTLD_DEFAULT, "_ZN22QPlatformAccessibility9setActiveEb", version));
        if (!integration || !*integration || !accessibility || !setActive) return false;
        void* platform = accessibility(*integration);
        if (!platform) return false;
        setActive(platform, on);
        return true;
    }

    std::vector<Told> told_;
    bool listening_ = false;
};

}  // namespace test_common
