"""Generators for the game's data files: sprites, sound effects, music, font."""
