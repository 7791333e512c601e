// BMessage
