extends Node
