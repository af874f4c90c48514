#include <cstdio>

int main()
{
    std::puts("catalogue-service: not built yet");
    return 0;
}
