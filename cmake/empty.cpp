// intentionally empty: the folder has no units yet
