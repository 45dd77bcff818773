// The signals that end a program from outside (SIGINT, SIGTERM, SIGHUP:
// Ctrl-C, `timeout`, a closed terminal), and holding them while a change is
// under way, so that a change is made whole or not at all.
#pragma once

namespace vostrel::interrupt {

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

// Stops holding. A signal recorded since hold() is acted on now: the process
// ends by it (its default action) and this does not return. Without one,
// or when nothing is held, signals act at once again and this returns.
void release();

}  // namespace vostrel::interrupt
