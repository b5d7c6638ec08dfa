// talvex-katalog: makes a catalogue for the talvex viewer from a KStars
// stars.dat or a HYG-style CSV star catalogue.
#include <iostream>

#include "convert.h"

int main(int argc, char** argv) { return run_katalog(argc, argv, std::cout, std::cerr); }
