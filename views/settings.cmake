# The settings panel and the disclosure switch: sources and tests
