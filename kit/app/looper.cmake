# Handlers, loopers, messengers, the application object and the roster
