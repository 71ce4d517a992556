// The crossroads command.
#include <cstdio>

int main() {
  std::puts("crossroads");
  return 0;
}
