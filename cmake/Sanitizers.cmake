# Builds everything with AddressSanitizer and UndefinedBehaviorSanitizer when TOLLMERE_SANITIZE is on.
