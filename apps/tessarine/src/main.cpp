// The process entry: everything is decided and run by `tessarine::run`.
#include "tessarine/run.hpp"

int main() { return tessarine::run(); }
