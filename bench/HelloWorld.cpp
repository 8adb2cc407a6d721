// A C++ hello world: the start-up volcat is measured against.
#include <iostream>

int main() { std::cout << "hello, world\n"; }
