# No class_name: the tag comes from the file name.
extends Node
