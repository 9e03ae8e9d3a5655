// The end step of an operation that must run however its body ends, with the body's error
// (not one from the end step) passed on afterwards.
#pragma once

namespace kurofel {

template <class Body, class End> void RunThenEnd(Body&& body, End&& end) {
    try {
        body();
    } catch (...) {
        try {
            end();
        } catch (...) {
            // The body's error says what went wrong first; it is the one that goes on.
        }
        throw;
    }
    end();
}

} // namespace kurofel
