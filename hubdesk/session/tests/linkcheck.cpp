// Nothing runs: the program exists so that the bottom of hubdesk is linked whole, alone.
int main()
{
    return 0;
}
