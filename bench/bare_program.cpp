// A program of ours that does nothing, linked as the suite is: the floor of the suite's own
// start and end.

int main() {
    return 0;
}
