#include <cstdio>

int main()
{
    std::puts("phone: not built yet");
    return 0;
}
