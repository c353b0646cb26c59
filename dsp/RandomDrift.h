#pragma once

// Small random factor used to make attack/release and gain drift a little: a uniformly
// distributed value in [0, amount / 100). Each calling thread has its own generator (started
// from RandomSeeds), so the audio thread never shares state (or a lock) with other threads.
double randomDrift (double amount);
