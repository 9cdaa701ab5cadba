// A fixed series of numbers from 0 to 999 for the fixtures that tests write
// (a linear congruential generator), apart from the engine's random stream.
#pragma once

struct Draws {
    unsigned state;
    explicit Draws(unsigned seed) : state(seed) {}
    unsigned operator()() {
        state = state * 1103515245u + 12345u;
        return (state >> 16) % 1000;
    }
};
