// The MinGW start-up code expands wildcards in the arguments unless this
// says otherwise; the tool takes its one path exactly as typed.
extern "C" {
int _dowildcard = 0;
}
