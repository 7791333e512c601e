# The controls, alerts and MIME type icons: sources and tests of the controls' engineer.
