#pragma once
// What the serial and socket transports share: the control the main window lends them, looked up
// at every use (the window may take it back or delete it), and the descriptor of its line, on
// which the reply wait sleeps.
#include "link/transport/LinkTransport.h"

#include <functional>
#include <utility>

template <class Control>
class LentControlTransport : public LinkTransport {
public:
    explicit LentControlTransport(std::function<Control*()> control) : control_(std::move(control)) {}

    int descriptor() const override { return ask<int>([](Control& c) { return c.descriptor(); }, -1); }

protected:
    Control* control() const { return control_ ? control_() : nullptr; }
    // What `question` gives of the control, or `none` while no control is lent.
    template <class R, class Question>
    R ask(Question question, R none = R()) const {
        Control* c = control();
        return c ? question(*c) : none;
    }

private:
    std::function<Control*()> control_;
};
