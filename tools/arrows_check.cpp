// An empty program: the build links every object of one library into it with only the libraries that
// library may call, so a call against the arrows between the libraries fails to link.
int main() { return 0; }
