// The signals that end a program from outside (SIGINT, SIGTERM, SIGHUP:
// Ctrl-C, `timeout`, a closed terminal), and holding them while a change is
// under way, so that a change is made whole or not at all.
#pragma once

#include <chrono>
#include <string_view>

namespace vostrel::interrupt {

// How long a settled hold lets a signal wait (see settle()).
inline constexpr std::chrono::seconds kGrace{1};

// Installs the program's handler of the three signals; called once, at the
// start of a program that changes projects, before anything holds them. A
// signal whose action is not the default one at that moment (ignored under
// `nohup`, say) keeps its action. Outside a hold, the handler does what the
// default action does: the process ends by the signal, so the shell sees
// it. Leaves every other signal's action alone.
void install();

// From now until release(), a signal among the three that arrives is only
// recorded (the first one; later ones are dropped), on whichever thread it
// is delivered; nothing else happens. Holding while held changes nothing.
// When another thread is already ending the process by a signal that came
// before the hold, this does not return: the process ends by that signal.
void hold();

// The change under way is over; what is left is telling what was done,
// which may wait on a reader that never reads. From now on the hold no
// longer waits for release() to act on a signal: one recorded since hold(),
// or one that arrives later, ends the process kGrace after this call or
// after it arrived, whichever is later, unless release() or the end of the
// process comes first. With an empty `farewell` the process then ends by
// the signal; otherwise it writes `farewell` on standard error (given up
// after another kGrace when nothing takes it) and exits with status 0, for
// a program whose change was made and must say so. The farewell is kept
// (up to 1 KiB) when this is called. Outside a hold, or once settled, this
// does nothing. Uses SIGALRM's action from the moment a signal waits.
void settle(std::string_view farewell = {});

// The farewell given to settle() no longer needs saying: the program has
// told what it did another way (its output is written). When a signal's
// grace runs out from now on, the process exits with status 0 and writes
// nothing. Without a farewell, this does nothing.
void farewell_said();

// Stops holding. A signal recorded since hold() is acted on now: the process
// ends by it (its default action) and this does not return. Without one,
// or when nothing is held, signals act at once again and this returns.
void release();

}  // namespace vostrel::interrupt
