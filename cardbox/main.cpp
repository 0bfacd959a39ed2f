/*
 * Starts the program and passes RunCardbox()'s result on as exit code.
 */
#include "entry.h"

int main(int argc, char** argv)
{
    return cardbox::RunCardbox(argc, argv);
}
