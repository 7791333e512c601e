# The progress view: sources and tests
