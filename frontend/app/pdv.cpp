// The point-of-sale front end.
#include "frontend/Program.h"

int main(int argc, char** argv) {
    return frontend::RunPdv(argc, argv);
}
