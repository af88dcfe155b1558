// The start-up benchmark's anchor: the least a program can do under Wine.
int main()
{
    return 1;
}
